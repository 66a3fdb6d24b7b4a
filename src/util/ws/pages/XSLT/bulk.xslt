<?xml version="1.0"?>
<!-- The bulk edit page around its form (the form goes where the bulkform marker is):
     the selected rows' keys travel back as initialrowselection. -->
<xsl:stylesheet version="1.0" xmlns:xsl="http://www.w3.org/1999/XSL/Transform">
  <xsl:include href="rowform.xsl"/>
  <xsl:output method="html" encoding="UTF-8"/>
  <xsl:param name="rowNb" select="''"/>
  <xsl:param name="rowbulkSelection" select="''"/>
  <xsl:param name="params" select="''"/>
  <!-- The table's empty document holds its header only: the name comes as a parameter. -->
  <xsl:param name="xmlname" select="''"/>
  <xsl:template match="/">
    <html><head><title>Bulk <xsl:value-of select="$xmlname"/></title>
      <link rel="stylesheet" href="/ems/Styles/ems.css"/></head>
    <body>
      <h2 id="title">Bulk update of <xsl:value-of select="$xmlname"/></h2>
      <p>Rows <span id="rowNb"><xsl:value-of select="$rowNb"/></span></p>
      <span id="rowbulkSelection" style="display:none"><xsl:value-of select="$rowbulkSelection"/></span>
      <form method="post" action="/ems/ViewRow.jsp">
        <input type="hidden" name="xmlname" value="{$xmlname}"/>
        <input type="hidden" name="xmltype" value="table"/>
        <input type="hidden" name="initialrowselection" value="{$rowbulkSelection}"/>
        <xsl:call-template name="back"><xsl:with-param name="module" select="$xmlname"/></xsl:call-template>
        <xsl:text>^bulkform^</xsl:text>
        <input type="submit" id="bulkupdate" name="_submit_bulkupdate" value="Update all"/>
      </form>
    </body></html>
  </xsl:template>
</xsl:stylesheet>
