<?xml version="1.0"?>
<!-- The error page of a refused request: the agent's status and its description.  A
     request without an answer in time (status 2) is no refusal, nor one that could not be
     sent (status 4): each says so. -->
<xsl:stylesheet version="1.0" xmlns:xsl="http://www.w3.org/1999/XSL/Transform">
  <xsl:output method="html" encoding="UTF-8"/>
  <xsl:template match="/">
    <xsl:variable name="b" select="(//Body)[1]"/>
    <html><head><title>Error</title>
      <link rel="stylesheet" href="/ems/Styles/ems.css"/></head>
    <body bgcolor="#EFEFEF">
      <h3 id="error"><xsl:choose><xsl:when test="$b/@status = 2">No answer in time</xsl:when><xsl:when test="$b/@status = 4">The request was not sent</xsl:when><xsl:otherwise>The request was refused</xsl:otherwise></xsl:choose><xsl:if test="//Entries/*[1]/@name"> (<xsl:value-of select="//Entries/*[1]/@name"/>)</xsl:if></h3>
      <p id="description"><xsl:value-of select="$b/@statusdescription"/><xsl:value-of select="/Error/Message"/></p>
      <p id="status">Status <xsl:value-of select="$b/@status"/></p>
      <a href="javascript:history.back()">Back</a>
    </body></html>
  </xsl:template>
</xsl:stylesheet>
